// The launcher's main routine: reveal the advert, run its player, hide the advert again.
#pragma once

[[noreturn]] void show_advert();
