#pragma once
// The Open and Save dialogs. Filters are given as the program's own pairs of a
// description and a ";"-separated pattern list ("Scene Profile(*.spf)", "*.spf"); the
// first filter is selected. Both start in the current directory unless told otherwise.
// Open accepts only an existing file; Save accepts a new name and asks before it
// replaces an existing file.
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace platform {

struct FileFilter {
    std::string description;
    std::string patterns;  // "*.spf" or "a.bin;b.bin"; "*.*" means every file
};

struct FileDialogOptions {
    std::string title;             // empty: the usual "Open" or "Save As"
    std::vector<FileFilter> filters;
    std::string initialFolder;     // empty: the current directory
    std::string defaultExtension;  // Save: added to a name typed without one ("wpf")
    QWidget* parent = nullptr;
};

// The chosen path (UTF-8), or nothing when the user cancelled.
std::optional<std::string> ShowOpenFileDialog(const FileDialogOptions& options);
std::optional<std::string> ShowSaveFileDialog(const FileDialogOptions& options);

// The filters as Qt name filters: "description (p1 p2)", "*.*" as "*".
QStringList QtNameFilters(const std::vector<FileFilter>& filters);
// Sets up `dialog` for an Open (save = false) or a Save dialog.
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogOptions& options, bool save);

}  // namespace platform
