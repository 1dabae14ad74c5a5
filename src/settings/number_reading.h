// The locale the settings are read in: the classic one, whose float extraction keeps the stream's
// grammar and every outcome of it but reads a number of any length in time linear in its length
// and in bounded memory, correctly rounded.
#pragma once

#include <locale>

std::locale settingsLocale();
