#pragma once

#include <cmath>

namespace zelk
{
// Moves one value towards a target by a fixed step per call.
class RamperBase
{
public:
    explicit RamperBase (float stepSize) noexcept
        : step (stepSize) {}
    virtual ~RamperBase() = default;

    virtual float getNext() noexcept = 0;

    void setTarget (float newTarget) noexcept
    {
        target = newTarget;
        direction = current < newTarget ? 1.0f : -1.0f;
    }

    float current = 0.0f;
    float target = 0.0f;
    float step;
    float direction = 1.0f;
};

class RamperLinear : public RamperBase
{
public:
    using RamperBase::RamperBase;
    ~RamperLinear() override = default;

    float getNext() noexcept override
    {
        if (current == target)
            return current;

        // The last step lands exactly on the target, never past it.
        if (step >= std::abs (target - current))
            current = target;
        else
            current += step * direction;

        return current;
    }
};
} // namespace zelk
