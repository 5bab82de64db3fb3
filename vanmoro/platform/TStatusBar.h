#pragma once

#include "TControl.h"

// A sunken strip along the bottom of a form, with one text.
class TStatusBar : public TControl {
public:
    explicit TStatusBar(TComponent* Owner);
};
