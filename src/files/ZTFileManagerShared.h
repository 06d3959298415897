#pragma once

#include "foundation/ZTLog.h"

/** What the file manager's source files share; only they include this. */
inline ZTLog::Ptr logger()
{
    return ZTLog::getInstance();
}
