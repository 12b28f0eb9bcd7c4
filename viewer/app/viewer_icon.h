// The viewer's icon (window and About box), drawn in code.
#pragma once

#include <QIcon>

QIcon ViewerIcon();
