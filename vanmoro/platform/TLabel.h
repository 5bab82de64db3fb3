#pragma once

#include "TControl.h"

// A line of text; it takes no focus.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* Owner);
};
