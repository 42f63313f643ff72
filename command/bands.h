// A step's rows split into bands worked at once, one a core (the calling thread takes the last),
// for the window's commands on large pictures. Each band's floating-point faults reach the
// step's guard, and the step ends when every band has: the command still runs to its end before
// the next, as the user sees it.
#pragma once

#include <cstdint>
#include <functional>

class TFaultGuard;

// Calls work(first, end) for consecutive bands covering rows 0 .. height - 1; one band (on the
// calling thread) when the picture has fewer than `rows_per_band_at_least` rows a core. An error
// of any band is raised once all have ended.
void ForEachBand(TFaultGuard& guard, std::int32_t height, std::int32_t rows_per_band_at_least,
                 const std::function<void(std::int32_t first, std::int32_t end)>& work);
