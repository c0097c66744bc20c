// The pictures of the window's two buttons, drawn here at 201 x 201 pixels
// (an update symbol and an open folder) so that the program needs no image
// files. Call only on the GUI thread once a QApplication exists.
#pragma once

#include <QPixmap>

inline constexpr int kMgrPictureSize = 201;

QPixmap DrawRestartPicture();
QPixmap DrawFolderPicture();
