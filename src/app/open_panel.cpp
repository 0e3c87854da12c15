/*
 * Shows a modeless Qt file dialog that picks one existing file and hands the result to a caller's
 * callback. A proxy model sits between the dialog's file system model and its views: folders keep
 * their flags so they can still be opened, and each file is asked about once through the caller's
 * filter. The constructor sets up the dialog and installs the proxy. begin() then wires the
 * dialog's finished signal to turn the first selected file into a path, or nullopt, for the
 * completion.
 */
#include "app/open_panel.h"

#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHash>
#include <QSortFilterProxyModel>

namespace qf {
namespace {

// The dialog's files with the filter's answer as their enabled state. The
// answers are kept: the views ask for an item's flags every time they draw it.
class ChoosableFiles final : public QSortFilterProxyModel {
public:
    ChoosableFiles(OpenPanel::Filter canChoose, QObject* parent)
        : QSortFilterProxyModel(parent), canChoose_(std::move(canChoose)) {}

    // Without a QFileSystemModel source, or for an invalid index, the base flags pass through
    // unchanged. A rejected file loses both enabled and selectable, so the dialog cannot accept
    // it.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files == nullptr || !index.isValid()) return flags;
        // Proxy indices are not the file system model's own, so isDir and filePath need the mapped
        // index.
        const QModelIndex source = mapToSource(index);
        if (files->isDir(source)) return flags;
        if (!choosable(files->filePath(source))) flags &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return flags;
    }

private:
    // On a miss the filter is asked and its answer stored, so each path costs at most one call for
    // the dialog's lifetime. An empty filter counts as false, so no file can be chosen without
    // one. QFile::encodeName gives the local 8-bit bytes, matching the name on disk.
    bool choosable(const QString& path) const {
        auto found = answers_.constFind(path);
        if (found == answers_.constEnd()) {
            found = answers_.insert(
                path, canChoose_ && canChoose_(std::filesystem::path(QFile::encodeName(path).toStdString())));
        }
        return *found;
    }

    OpenPanel::Filter canChoose_;
    // Mutable because flags() is const but fills the cache.
    mutable QHash<QString, bool> answers_;
};

}  // namespace

OpenPanel::OpenPanel(Filter canChoose) : dialog_(std::make_unique<QFileDialog>()) {
    dialog_->setObjectName(QStringLiteral("openPanel"));
    dialog_->setWindowTitle(QFileDialog::tr("Open"));
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    dialog_->setFileMode(QFileDialog::ExistingFile);
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    dialog_->setProxyModel(new ChoosableFiles(std::move(canChoose), dialog_.get()));  // the dialog owns it
}

OpenPanel::~OpenPanel() = default;

void OpenPanel::begin(Completion completion) {
    QObject::connect(dialog_.get(), &QDialog::finished, dialog_.get(),
                     [dialog = dialog_.get(), completion = std::move(completion)](int result) {
                         std::optional<std::filesystem::path> chosen;
                         const QStringList files = dialog->selectedFiles();
                         // A cancel, or an accept with nothing selected, leaves chosen empty. Only
                         // the first entry is used, since ExistingFile mode selects one file.
                         if (result == QDialog::Accepted && !files.isEmpty()) {
                             chosen = std::filesystem::path(QFile::encodeName(files.front()).toStdString());
                         }
                         if (completion) completion(chosen);
                     });
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

}  // namespace qf
