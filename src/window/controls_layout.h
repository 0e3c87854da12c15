#pragma once

// ControlsLayout: how the controls bar arranges the window's controls at
// whatever width the window has. Wide enough, they stand in one row:
//
//   account | tweet | count | warning | status | sound | send | View Tweet | Cancel
//
// Narrower, they take two rows, the tweet and its buttons above, what the
// window says below:
//
//   account | tweet | count | sound | send
//   warning | status | View Tweet | Cancel
//
// The tweet and the status share the width the others leave (two to one in
// one row); every other control keeps the width it asks for. Below the width
// two rows need the bar asks for no less (minimumSize()), so no control ever
// covers another. The status row keeps room for three lines of the status,
// so the bar's height depends on its width only. Hidden controls take no
// room, except those whose size policy keeps their place.
//
// Threads: GUI thread only.

#include <QLayout>

#include <array>
#include <vector>

namespace qf {

class ControlsLayout final : public QLayout {
    Q_OBJECT

public:
    enum class Role { account, tweet, count, warning, status, sound, send, link, cancel };
    static constexpr int roleCount = 9;

    // The least width the tweet and the status have when in one row; below
    // it the controls take two rows.
    static constexpr int tweetWidthInOneRow = 240;
    static constexpr int statusWidthInOneRow = 280;
    // Lines of status the bar keeps room for.
    static constexpr int statusLines = 3;

    explicit ControlsLayout(QWidget* parent = nullptr);
    ~ControlsLayout() override;
    ControlsLayout(const ControlsLayout&) = delete;
    ControlsLayout& operator=(const ControlsLayout&) = delete;

    // Puts widget in its place in the bar (each role once).
    void addControl(Role role, QWidget* widget);

    // Whether the controls stand in one row when the bar is width wide.
    bool isOneRow(int width) const;
    // The least width at which the controls stand in one row.
    int oneRowWidth() const;

    // QLayout. addItem() places an item in the first role that has none.
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Row {
        std::vector<Role> roles;
        int height = 0;
    };
    QLayoutItem* item(Role role) const { return items_[static_cast<std::size_t>(role)]; }
    // The roles of each row, for one row or two.
    std::vector<Row> rows(bool oneRow) const;
    // The width a control takes when it does not share the rest.
    int fixedWidth(Role role) const;
    int minimumRowWidth(const Row& row, bool oneRow) const;
    int rowHeight(const Row& row) const;
    int heightOf(bool oneRow) const;
    void placeRow(const Row& row, bool oneRow, const QRect& band) const;

    std::array<QLayoutItem*, roleCount> items_{};
};

}  // namespace qf
