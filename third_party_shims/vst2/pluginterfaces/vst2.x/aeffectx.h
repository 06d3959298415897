// Maps the VST 2.4 SDK header onto Debian's fst-dev (see aeffect.h for the one correction).
#pragma once
#include "aeffect.h"
#include <pluginterfaces/fst/aeffectx.h>
