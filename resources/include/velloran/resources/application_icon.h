#pragma once

#include <QIcon>

namespace velloran::resources {

// The program's icon, with its 16, 32 and 48 pixel images, for every window of the program. The
// images are compiled into the program, so the icon is there whether or not it was installed.
QIcon ApplicationIcon();

}  // namespace velloran::resources
