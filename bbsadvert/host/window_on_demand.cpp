/*
 * Makes the window through the display module when first needed and keeps it; while no visible
 * driver or entry is found, open fails and the next call tries again.
 */
#include "bbsadvert/host/advert_window.h"

#include "platform/display/display_module.h"
#include "platform/display/visible_drivers.h"

#include <string>

namespace bbs {

bool window_on_demand::open()
{
    if (!window_) {
        if (sdl_host::visible_drivers().empty())
            return false;
        std::string why;
        const auto make = reinterpret_cast<make_advert_window_fn>(display_module::entry(make_advert_window_entry, why));
        if (make == nullptr)
            return false;
        window_.reset(make());
    }
    return window_->open();
}

} // namespace bbs
