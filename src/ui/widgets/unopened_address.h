#pragma once
// The card for an address no program opened (no browser registered, no file
// manager for the folder): the address in a field to select, a Copy button
// and Close. Mounted once by the root; it installs the desktop's handler for
// such addresses while mounted and draws nothing until one comes. A newer
// address replaces the one shown. The card is drawn in the portal layer,
// over any dialog open when it comes.

#include "reactive/element.h"

namespace tv {

rx::El UnopenedAddressDialog(rx::Cx& cx);

}  // namespace tv
