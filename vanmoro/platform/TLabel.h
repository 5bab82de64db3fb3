#pragma once

#include "vanmoro/platform/TControl.h"

namespace vanmoro {

// A line of text; it takes no focus.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* Owner);
};

}  // namespace vanmoro
