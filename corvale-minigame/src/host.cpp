#include "corvale/minigame/host.hpp"
