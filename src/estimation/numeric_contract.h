// The numbers the model kernel's certificates rest on, shared by the scalar tests
// (estimation/kernel.h) and their vector form (estimation/screen_lanes.h), which must decide
// the same bits.
#pragma once

namespace estimation_detail {

// Up to this magnitude of z = t * p2, the sine that the period shift takes at the ends of z, and
// near_sin at its centre, lie within sine_slack of the true sine.
inline constexpr double near_bound = 1e4;
// The widening of a sine range that covers those errors and the shift of any z' within z.
inline constexpr double sine_slack = 1e-9;
// The relative margin of a product's bounds (and of an exponential's): far above the roundings
// of one product and the exponential's error of an ulp.
inline constexpr double relative_margin = 1e-12;

}  // namespace estimation_detail
