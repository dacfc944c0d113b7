// The pictures: each drawn by code on a canvas of its size and stored as DDS.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/sample_data/canvas.h"

namespace qimdata {

struct Picture {
  std::string name;  // under Data\Textures\ .
  int width;
  int height;
  Store store;
  std::function<void(CCanvas&)> draw;
};

std::vector<Picture> InterfacePictures();  // keys, frames, pointer, backgrounds, logo, splash
std::vector<Picture> GamePictures();       // the games' pictures, carousel cards, stock pictures

}  // namespace qimdata
