#pragma once

#include "vanmoro/platform/TControl.h"

namespace vanmoro {

// A sunken strip along the bottom of a form, with one text.
class TStatusBar : public TControl {
public:
    explicit TStatusBar(TComponent* Owner);

    // The one text along the strip, in the source code page; shown at once.
    void SetSimpleText(const std::string& text);
    const std::string& SimpleText() const { return Caption(); }
};

}  // namespace vanmoro
