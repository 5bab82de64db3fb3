#pragma once

#include "vanmoro/platform/TWinControl.h"

namespace vanmoro {

// A captioned frame holding controls; their positions are relative to its
// top-left corner.
class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* Owner);
};

}  // namespace vanmoro
