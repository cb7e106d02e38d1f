#pragma once
// Persistent keys written as literals at their use elsewhere; kept here for the
// gameplay scene's readers and writers.
namespace busline::SettingsKeys {

inline constexpr const char* TotalCash = "TotalCash";
// 0 until the first drop-off on this device has been assigned, then 1.
inline constexpr const char* FirstDropAssigned = "drop1";
// The rule book's realism: "Relaxed", "Normal" or "Strict".
inline constexpr const char* Realism = "Realism";
// Minutes of the day clock per real second, as a decimal number.
inline constexpr const char* ClockSpeed = "ClockSpeed";
// 0 for a city without traffic: no cars, its lights dark, walks round one
// block only; absent or 1 for a city with traffic.
inline constexpr const char* Traffic = "Traffic";

}  // namespace busline::SettingsKeys
