// How playing a scenario fails: the runner stops, prints the transcript so far, then the message.
#pragma once

#include <string>

struct RunError {
    std::string message;
};
