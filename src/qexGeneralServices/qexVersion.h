// The product version texts. Each unit that includes this header holds its
// own copy, built when the unit is loaded.
#ifndef QEX_VERSION_H
#define QEX_VERSION_H

#include <string>

static const std::string qexProductVersion = "3.7.0.1";
static const std::string qexProductVersionText = "Version-" + qexProductVersion;

#endif
