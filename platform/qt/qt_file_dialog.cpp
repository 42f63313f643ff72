/*
 * Turns a request's pipe-separated filter into Qt name filters, sets up Qt's own dialog for the
 * request and runs it modally. The result is the first selected path, or nothing on cancel.
 */
#include "platform/qt/qt_file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

QStringList QtNameFilters(const std::string& filter) {
  QStringList filters;
  const QStringList parts = QString::fromStdString(filter).split('|');
  // Parts pair up as description, then patterns; a trailing description with no patterns is
  // dropped. For example, "A|*.x;*.y|B" gives one filter, "A (*.x *.y)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    // Blank patterns are skipped; a description whose patterns are all blank becomes "Name ()".
    for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts))
      if (!pattern.trimmed().isEmpty()) patterns << pattern.trimmed();
    filters << parts[i].trimmed() + " (" + patterns.join(' ') + ")";
  }
  return filters;
}

void PrepareFileDialog(QFileDialog& dialog, const TFileDialogRequest& request) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::AnyFile);  // a single name, which need not exist
  if (request.kind == TFileDialogKind::Open) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  }
  const QStringList filters = QtNameFilters(request.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // The first filter is the one shown when the dialog opens.
    dialog.selectNameFilter(filters.front());
  }
  // Names match the patterns in any letter case.
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  if (!request.file_name.empty()) {
    const QFileInfo last(QString::fromStdString(request.file_name));
    // The given name sets both the starting folder and the preselected name; a relative name is
    // resolved against the current directory.
    dialog.setDirectory(last.absolutePath());
    dialog.selectFile(last.fileName());
  }
}

std::optional<std::string> RunFileDialog(const TFileDialogRequest& request, QWidget* parent) {
  QFileDialog dialog(parent);
  PrepareFileDialog(dialog, request);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  // An accepted dialog that reports no selection counts as a cancel.
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.front().toStdString();
}
