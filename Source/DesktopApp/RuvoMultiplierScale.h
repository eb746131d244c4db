#pragma once

// A display multiplier on a slider: the centre is 1, one end the maximum M and
// the other end 1 / M, each half linear.
namespace RuvoUtility
{
// The multiplier at slider position p of the range sliderMin..sliderMax
// (sliderMin < 0 < sliderMax).
float SliderToMultiplier(int p, int sliderMin, int sliderMax, float maxMultiplier);
// The slider position that shows multiplier m; 0 when the range has no span (M <= 1).
int MultiplierToSlider(float m, int sliderMin, int sliderMax, float maxMultiplier);
// A maximum the slider can use: finite, at least 1, and small enough that no
// position of the slider overflows.
bool IsUsableMultiplierMax(float maxMultiplier, int sliderMax);
} // namespace RuvoUtility
