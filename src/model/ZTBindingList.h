#pragma once

#include "modulation/ZTBinding.h"

#include <memory>
#include <vector>

/*  The bindings of one source (a control, a controller, a note mapping, the note velocity).

    The bindings are copies that do not listen to their elements: a list, once built, never
    changes. When an element changes, its owner builds a new list and replaces the old one whole,
    so a holder of the old list (the audio thread within a block, a pending application) keeps a
    consistent one. */
using ZTBindingList = std::vector<ZTBinding>;
using ZTBindingListPtr = std::shared_ptr<const ZTBindingList>;
