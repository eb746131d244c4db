/*
 * Converts between slider positions and display multipliers, with separate linear halves for
 * enlarging and shrinking that meet at position 0, multiplier 1.
 */
#include "RuvoMultiplierScale.h"

#include <cmath>
#include <cstdlib>

namespace RuvoUtility
{
float SliderToMultiplier(int p, int sliderMin, int sliderMax, float maxMultiplier)
{
    // On a slider of -100..100 with maximum 5, position 50 gives 4 * 50 / 100 + 1 = 3.
    if (p > 0)
        return (maxMultiplier - 1.0f) * static_cast<float>(p) / static_cast<float>(sliderMax) + 1.0f;
    if (p == 0)
        return 1.0f;
    const float inverse = 1.0f / maxMultiplier;
    const float t = static_cast<float>(std::abs(p)) / static_cast<float>(std::abs(sliderMin));
    // With the same slider, position -50 gives 0.5 * 0.8 + 0.2 = 0.6.
    return (1.0f - t) * (1.0f - inverse) + inverse;
}

int MultiplierToSlider(float m, int sliderMin, int sliderMax, float maxMultiplier)
{
    // A maximum of 1 would make both divisors below zero; the negated test also catches NaN.
    if (!(maxMultiplier > 1.0f) || !std::isfinite(maxMultiplier) || std::isnan(m))
        return 0;
    if (m < 1.0f)
    {
        const float inverse = 1.0f / maxMultiplier;
        return static_cast<int>(static_cast<float>(sliderMin) +
                                (m - inverse) / (1.0f - inverse) * static_cast<float>(std::abs(sliderMin)));
    }
    if (m > 1.0f)
        return static_cast<int>(static_cast<float>(std::abs(sliderMax)) * (m - 1.0f) /
                                (maxMultiplier - 1.0f));
    return 0;
}

bool IsUsableMultiplierMax(float maxMultiplier, int sliderMax)
{
    // Tests the same product SliderToMultiplier forms at its largest position.
    return std::isfinite(maxMultiplier) && maxMultiplier >= 1.0f &&
           std::isfinite((maxMultiplier - 1.0f) * static_cast<float>(sliderMax));
}
} // namespace RuvoUtility
