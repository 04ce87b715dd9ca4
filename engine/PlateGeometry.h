#pragma once

namespace brevaro
{

/** One plate: its size, stiffness and shape, and where its driver, pickups and water pool sit.
    Positions are normalised plate coordinates; x runs along the long side (mode index m),
    y along the short side (mode index n). */
struct PlateGeometry
{
    float size = 4.0f;      ///< Hz of the (1,1) mode before detuning and metal pitch scale
    float stiffness = 1.0f; ///< 0 = membrane dispersion, 1 = stiff plate
    float shape = 2.0f;     ///< aspect ratio, long side over short side, 1..3
    float driverX = 0.53f;  ///< driver position
    float driverY = 0.71f;
    float pickLX = 0.23f;   ///< left pickup position
    float pickLY = 0.38f;
    float pickRX = 0.87f;   ///< right pickup position
    float pickRY = 0.54f;
    float waterX = 0.5f;    ///< centre of the water pool
    float waterY = 0.5f;

    bool operator== (const PlateGeometry&) const = default;
};

} // namespace brevaro
