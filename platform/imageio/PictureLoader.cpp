#include "imageio/PictureLoader.h"

#include "numbers/Exceptions.h"

namespace plat {

void LoadFromFile(TBitmap32&, const std::string&) {
    throw EInvalidGraphic("Picture reading is not available yet");
}

} // namespace plat
