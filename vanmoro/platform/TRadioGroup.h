#pragma once

#include "vanmoro/platform/TGroupBox.h"

namespace vanmoro {

// A captioned frame meant for a column of radio buttons. The forms here use
// it without items, as a frame drawn around controls of the parent.
class TRadioGroup : public TGroupBox {
public:
    explicit TRadioGroup(TComponent* Owner) : TGroupBox(Owner) {}
};

}  // namespace vanmoro
