// Maps the VST 2.4 SDK header onto Debian's fst-dev, which provides the same interface.
#pragma once
#include <pluginterfaces/fst/aeffectx.h>
