/*
 * Shows modal Open and Save dialogs with Qt and returns the chosen path. Both entry points go
 * through Run, which creates the dialog, has ConfigureFileDialog set it up and blocks in exec
 * until the user answers. Setup is kept apart from showing, so a dialog can be configured and
 * examined without being run.
 */
#include "platform/qt/FileDialogs.h"

#include <QDir>
#include <QFileDialog>

namespace platform {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::optional<std::string> Run(const FileDialogOptions& options, bool save) {
    QFileDialog dialog(options.parent);
    ConfigureFileDialog(dialog, options, save);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    // Accepting without a usable name counts as cancelling.
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return files.front().toStdString();
}

}  // namespace

QStringList QtNameFilters(const std::vector<FileFilter>& filters) {
    QStringList out;
    for (const auto& f : filters) {
        QStringList patterns;
        // Empty pieces and blanks around patterns are dropped: "a.bin; b.bin;" ends up as "(a.bin
        // b.bin)".
        for (const QString& p : Q(f.patterns).split(u';', Qt::SkipEmptyParts)) {
            const QString t = p.trimmed();
            // Taken literally, "*.*" would ask for a dot and leave out a name such as "README".
            if (!t.isEmpty()) patterns << (t == u"*.*" ? QStringLiteral("*") : t);
        }
        // A filter with no patterns shows all files instead of ending in an empty group.
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        // Qt reads the patterns from the last parenthesised group and hides that group,
        // so a description that already names its patterns shows them once.
        out << Q(f.description) + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return out;
}

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogOptions& options, bool save) {
    dialog.setDirectory(options.initialFolder.empty() ? QDir::currentPath() : Q(options.initialFolder));
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    const QStringList filters = QtNameFilters(options.filters);
    // Guards front(), which needs a non-empty list; without filters the dialog keeps Qt's default.
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.front());
    }
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The option is a negative one: false means that the dialog asks before overwriting.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        dialog.setDefaultSuffix(Q(options.defaultExtension));
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // Without a title of its own the dialog keeps Qt's, which follows the mode.
    if (!options.title.empty()) dialog.setWindowTitle(Q(options.title));
}

std::optional<std::string> ShowOpenFileDialog(const FileDialogOptions& options) { return Run(options, false); }
std::optional<std::string> ShowSaveFileDialog(const FileDialogOptions& options) { return Run(options, true); }

}  // namespace platform
