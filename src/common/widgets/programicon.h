#pragma once
// The icons of the two window programs. An installed package puts them into the
// desktop's hicolor icon theme under the program's id, which is also the name
// of its .desktop file; the same drawings are built in for a program run from
// the build tree or on a desktop without them.
#include <QIcon>
#include <QString>

namespace ruvo::widgets {

enum class Program { Reflasher, Setbench };

// "com.varnok.Reflasher": the icon's name in the theme and the desktop file's name.
QString programId(Program program);

// The theme's icon of that name when the theme has one, the built-in drawing otherwise.
QIcon programIcon(Program program);

// Gives the application the program's window icon, and its desktop file name,
// by which Wayland desktops find the icon and the menu entry of its windows.
void presentAs(Program program);

} // namespace ruvo::widgets
