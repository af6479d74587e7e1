#pragma once

#include <QIcon>

namespace korvath {

// The application icon: a rounded square tour on a blue tile, drawn at the usual icon sizes.
QIcon AppIcon();

}  // namespace korvath
