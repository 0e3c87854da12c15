#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

#include "platform/qt/sheet_presenter.h"

namespace qf::test {

// Records every sheet instead of showing it; a test answers the sheets in
// its own time.
class RecordingSheetPresenter final : public SheetPresenter {
public:
    struct Shown {
        QPointer<QWidget> window;
        Sheet sheet;
        Completion completion;
        bool answered = false;
    };

    void present(QWidget* window, const Sheet& sheet, Completion completion) override {
        shown.push_back({window, sheet, std::move(completion), false});
    }

    // Answers the sheet at index (the last one by default) with a button index.
    void answer(int response, std::size_t index = static_cast<std::size_t>(-1)) {
        Shown& entry = shown.at(index == static_cast<std::size_t>(-1) ? shown.size() - 1 : index);
        entry.answered = true;
        if (auto completion = std::move(entry.completion)) completion(response);
    }

    std::size_t unanswered() const {
        std::size_t count = 0;
        for (const auto& entry : shown) count += entry.answered ? 0 : 1;
        return count;
    }

    std::vector<Shown> shown;
};

}  // namespace qf::test
