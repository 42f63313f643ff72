// The file dialogs on Qt: Qt's own (not the desktop's) dialog, modal. The open dialog accepts a
// typed name that does not exist and matches its filter without regard to letter case; the save
// dialog replaces an existing file without asking.
#pragma once

#include <QStringList>
#include <optional>
#include <string>

#include "platform/backend.h"

class QFileDialog;
class QWidget;

// "Image file |*.JPG; *.JPEG; *.BMP" -> {"Image file (*.JPG *.JPEG *.BMP)"}.
QStringList QtNameFilters(const std::string& filter);

// Sets up `dialog` for the request (kind, filter, the name it opens with).
void PrepareFileDialog(QFileDialog& dialog, const TFileDialogRequest& request);

std::optional<std::string> RunFileDialog(const TFileDialogRequest& request, QWidget* parent);
