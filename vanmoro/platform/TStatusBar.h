#pragma once

#include "vanmoro/platform/TControl.h"

namespace vanmoro {

// A sunken strip along the bottom of a form, with one text.
class TStatusBar : public TControl {
public:
    explicit TStatusBar(TComponent* Owner);
};

}  // namespace vanmoro
