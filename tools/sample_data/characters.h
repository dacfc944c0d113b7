// The meshes of the sample data: characters (with their animations) and props and sets.
#pragma once

#include <string>
#include <vector>

#include "tests/fixtures/msh_writer.h"
#include "tools/sample_data/data_folder.h"
#include "tools/sample_data/model.h"

namespace qimdata {

// A mesh of one static sub-object: one group per model, all on the palette texture.
qimtest::MshFileDesc StaticMesh(const std::vector<const CModel*>& models);

// The presenter, its hat, the shadow body, the palette texture and every character animation.
bool WriteCharacters(CDataFolder& out);
// The props and sets the screens and games show.
bool WriteProps(CDataFolder& out);
// With a folder set, the two write flat-shaded PNG pictures of every mesh there (the presenter
// in its main poses), for a look by eye.
void SetMeshPreviewFolder(const std::string& pngFolder);
const std::string& MeshPreviewFolder();

}  // namespace qimdata
