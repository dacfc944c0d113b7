// The films of the game panel scenes and the substitute scene, written through the scene writer.
#pragma once

#include "tools/sample_data/data_folder.h"

namespace qimdata {

bool WriteScenes(CDataFolder& out);

}  // namespace qimdata
