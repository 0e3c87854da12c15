/*
 * Arranges the control bar in one row or two, keeping each control's layout item in a fixed slot
 * per Role. rows() lists the roles of each row and measures the row heights, and minimumRowWidth()
 * and oneRowWidth() decide which arrangement a given width gets. setGeometry() centres the rows
 * vertically, and placeRow() gives each shown control its width and place. sizeHint() asks for the
 * one-row width, minimumSize() for the widest two-row row, and heightForWidth() applies the same
 * one-row test, so the height reported for a width always matches the arrangement drawn at it.
 */
#include "window/controls_layout.h"

#include <QFontMetrics>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace qf {
namespace {

using Role = ControlsLayout::Role;

// Role values index items_ directly, so the enum's order and roleCount must match the array.
constexpr std::size_t slotOf(Role role) { return static_cast<std::size_t>(role); }

// The tweet and the status share the width the other controls leave.
bool sharesWidth(Role role) { return role == Role::tweet || role == Role::status; }
// The tweet gets two parts of the spare width to the status's one: 300 spare pixels give the tweet
// 200 and the status 100.
int stretchOf(Role role) { return role == Role::tweet ? 2 : 1; }

// Raises the upper bound to the minimum when an item's maximum is smaller, so the low bound never
// exceeds the high one.
int boundedWidth(const QLayoutItem& item, int width) {
    return std::clamp(width, item.minimumSize().width(),
                      std::max(item.minimumSize().width(), item.maximumSize().width()));
}

int boundedHeight(const QLayoutItem& item, int height) {
    return std::clamp(height, item.minimumSize().height(),
                      std::max(item.minimumSize().height(), item.maximumSize().height()));
}

}  // namespace

ControlsLayout::ControlsLayout(QWidget* parent) : QLayout(parent) {}

ControlsLayout::~ControlsLayout() {
    for (QLayoutItem*& item : items_) {
        delete item;
        item = nullptr;
    }
}

// Replacing a role deletes the earlier item only, not the widget it held.
void ControlsLayout::addControl(Role role, QWidget* widget) {
    addChildWidget(widget);
    QLayoutItem*& slot = items_[slotOf(role)];
    delete slot;
    slot = new QWidgetItem(widget);  // owned by this layout
    invalidate();
}

void ControlsLayout::addItem(QLayoutItem* item) {
    // The array has one place per role and never grows. With every place filled, the item is
    // deleted here, because the layout is given ownership of it.
    auto* const free = std::find(items_.begin(), items_.end(), nullptr);
    if (free == items_.end()) {
        delete item;  // every place is taken
        return;
    }
    *free = item;
    invalidate();
}

// Counts only filled places, in role order, so indices run from 0 to count()-1 with no gaps. For
// example, with only account and count filled, index 1 is count's item.
QLayoutItem* ControlsLayout::itemAt(int index) const {
    for (QLayoutItem* item : items_) {
        if (item && index-- == 0) return item;
    }
    return nullptr;
}

// Uses the same dense indexing as itemAt(). Emptying the place hands the item to the caller.
QLayoutItem* ControlsLayout::takeAt(int index) {
    for (QLayoutItem*& item : items_) {
        if (item && index-- == 0) {
            QLayoutItem* taken = item;
            item = nullptr;
            invalidate();
            return taken;
        }
    }
    return nullptr;
}

int ControlsLayout::count() const {
    return static_cast<int>(
        std::count_if(items_.begin(), items_.end(), [](QLayoutItem* item) { return item; }));
}

std::vector<ControlsLayout::Row> ControlsLayout::rows(bool oneRow) const {
    std::vector<Row> result;
    if (oneRow) {
        result.push_back({{Role::account, Role::tweet, Role::count, Role::warning, Role::status, Role::sound,
                           Role::send, Role::link, Role::cancel}});
    } else {
        result.push_back({{Role::account, Role::tweet, Role::count, Role::sound, Role::send}});
        result.push_back({{Role::warning, Role::status, Role::link, Role::cancel}});
    }
    for (Row& row : result) row.height = rowHeight(row);
    return result;
}

int ControlsLayout::fixedWidth(Role role) const {
    const QLayoutItem& control = *item(role);
    return boundedWidth(control, control.sizeHint().width());
}

// A hidden control adds neither width nor a gap, except the link.
int ControlsLayout::minimumRowWidth(const Row& row, bool oneRow) const {
    int width = 0;
    int controls = 0;
    for (const Role role : row.roles) {
        const QLayoutItem* control = item(role);
        // The link's width counts while it is hidden too, so that its
        // appearance after a send never rearranges the bar.
        if (!control || (control->isEmpty() && role != Role::link)) continue;
        ++controls;
        if (!sharesWidth(role)) {
            width += fixedWidth(role);
        } else if (oneRow) {
            width += std::max(control->minimumSize().width(),
                              role == Role::tweet ? tweetWidthInOneRow : statusWidthInOneRow);
        } else {
            width += control->minimumSize().width();
        }
    }
    // Adds one gap between each pair of counted controls, and a negative spacing counts as none.
    // For example, three controls 40 wide with spacing 6 need 3×40 + 2×6 = 132.
    return width + std::max(0, controls - 1) * std::max(0, spacing());
}

int ControlsLayout::rowHeight(const Row& row) const {
    // Every control of the row counts, shown or not: the bar's height
    // follows its width only.
    int height = 0;
    for (const Role role : row.roles) {
        const QLayoutItem* control = item(role);
        if (!control) continue;
        int wanted = boundedHeight(*control, control->sizeHint().height());
        if (role == Role::status && control->widget()) {
            const QMargins margins = control->widget()->contentsMargins();
            // The status asks for at least statusLines lines of its font plus its vertical
            // margins. With a line spacing of 16 and margins of 2 and 2, that is 3×16 + 4 = 52.
            wanted = std::max(wanted, QFontMetrics(control->widget()->font()).lineSpacing() * statusLines +
                                          margins.top() + margins.bottom());
        }
        height = std::max(height, wanted);
    }
    return height;
}

int ControlsLayout::heightOf(bool oneRow) const {
    const std::vector<Row> bands = rows(oneRow);
    int height = contentsMargins().top() + contentsMargins().bottom();
    for (const Row& row : bands) height += row.height;
    // There are always one or two rows, so there is one gap at most.
    return height + static_cast<int>(bands.size() - 1) * std::max(0, spacing());
}

int ControlsLayout::oneRowWidth() const {
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + minimumRowWidth(rows(true).front(), true);
}

bool ControlsLayout::isOneRow(int width) const { return width >= oneRowWidth(); }

QSize ControlsLayout::sizeHint() const { return {oneRowWidth(), heightOf(true)}; }

// Two rows need the wider of their two least widths.
QSize ControlsLayout::minimumSize() const {
    int width = 0;
    for (const Row& row : rows(false)) width = std::max(width, minimumRowWidth(row, false));
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right() + width, heightOf(false)};
}

int ControlsLayout::heightForWidth(int width) const { return heightOf(isOneRow(width)); }

void ControlsLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const bool oneRow = isOneRow(rect.width());
    const std::vector<Row> bands = rows(oneRow);
    const QRect content = rect.marginsRemoved(contentsMargins());
    int used = static_cast<int>(bands.size() - 1) * std::max(0, spacing());
    for (const Row& row : bands) used += row.height;
    // Centres the rows in any extra height. Content 80 high holding rows that use 52 starts them
    // (80−52)/2 = 14 down.
    int y = content.top() + std::max(0, (content.height() - used) / 2);
    for (const Row& row : bands) {
        placeRow(row, oneRow, QRect(content.left(), y, content.width(), row.height));
        y += row.height + std::max(0, spacing());
    }
}

void ControlsLayout::placeRow(const Row& row, bool oneRow, const QRect& band) const {
    std::vector<Role> shown;
    for (const Role role : row.roles) {
        if (item(role) && !item(role)->isEmpty()) shown.push_back(role);
    }
    if (shown.empty()) return;

    // Every control but the two that share takes its own width; the two
    // start from their least width and share the rest by their stretch.
    const int gap = std::max(0, spacing());
    // Starts from the band's width less the gaps between shown controls; each control's own width
    // is then subtracted from it.
    int left = band.width() - static_cast<int>(shown.size() - 1) * gap;
    int stretch = 0;
    std::array<int, roleCount> widths{};
    for (const Role role : shown) {
        int& width = widths[slotOf(role)];
        if (sharesWidth(role)) {
            width = item(role)->minimumSize().width();
            if (oneRow)
                width = std::max(width, role == Role::tweet ? tweetWidthInOneRow : statusWidthInOneRow);
            stretch += stretchOf(role);
        } else {
            width = fixedWidth(role);
        }
        left -= width;
    }
    // Gives each sharing control its part of what is left. Because left and stretch shrink after
    // each share, the last one receives the remainder of the integer division. For example, with
    // left 301 and stretch 3, the tweet gets 301×2/3 = 200, leaving 101 with stretch 1, so the
    // status gets 101. In two rows each sharing control is alone in its row and takes all that is
    // left.
    for (const Role role : shown) {
        if (!sharesWidth(role) || left <= 0 || stretch == 0) continue;
        const int share = left * stretchOf(role) / stretch;
        widths[slotOf(role)] = boundedWidth(*item(role), widths[slotOf(role)] + share);
        left -= share;
        stretch -= stretchOf(role);
    }

    // visualRect mirrors each place within the layout's geometry when the parent is right-to-left,
    // so x can always run in logical order.
    const Qt::LayoutDirection direction =
        parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    int x = band.left();
    for (const Role role : shown) {
        QLayoutItem& control = *item(role);
        const int width = widths[slotOf(role)];
        // The status takes the row's height, to show its lines; the others
        // stand centred at their own height.
        const int height = role == Role::status
                               ? band.height()
                               : std::min(band.height(), boundedHeight(control, control.sizeHint().height()));
        // Centres a control shorter than its row vertically in the band.
        const QRect place(x, band.top() + (band.height() - height) / 2, width, height);
        control.setGeometry(QStyle::visualRect(direction, geometry(), place));
        x += width + gap;
    }
}

}  // namespace qf
