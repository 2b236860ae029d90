#pragma once
// kit::Label: a text control. Alignment, end ellipsis and word wrap come from the base's
// "align", "valign", "endellipsis" and "wordbreak" attributes; "autocalcheight" makes a
// wrapping label as tall as its text needs at the width it is given.
#include "kit/Control.h"

namespace kit {

class Label : public Control {
public:
    std::string_view GetClass() const override;  // "Label"
    void* GetInterface(std::string_view name) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    Size EstimateSize(Size available) override;
    bool IsAutoCalcHeight() const { return mAutoCalcHeight; }
    void SetAutoCalcHeight(bool on);

protected:
    bool mAutoCalcHeight = false;
};

}  // namespace kit
