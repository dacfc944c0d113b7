/*
 * Turns engine paths into files under the output root and records each one that was written. Write
 * converts the path, stores the bytes and adds an entry; Has, TotalBytes and WriteManifest then
 * work from those entries and not from the disk. The manifest therefore covers just the files
 * written through the same object before the call, and doesn't list itself.
 */
#include "tools/sample_data/data_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/sample_data/catalogue.h"

namespace qimdata {

namespace {

std::string HostPath(const std::string& root, const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  return root + "/" + p;
}

}  // namespace

bool CDataFolder::Write(const std::string& path, const std::string& bytes, const std::string& user) {
  const std::string host = HostPath(m_root, path);
  std::error_code ec;
  // The error code is ignored here, because a missing folder makes the stream fail and the check
  // below reports it.
  std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
  std::ofstream f(host, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  f.close();
  // Checked after close, since buffered bytes may not reach the disk until then.
  if (!f) {
    std::fprintf(stderr, "qim-sample-data: cannot write %s\n", host.c_str());
    ++m_failures;
    return false;
  }
  std::string who = user;
  if (who.empty())
    for (const RequiredFile& r : RequiredFiles())
      if (r.path == path) who = r.user;
  m_entries.push_back({path, bytes.size(), who.empty() ? "(not named by the game)" : who});
  return true;
}

bool CDataFolder::Has(const std::string& path) const {
  return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.path == path; });
}

uint64_t CDataFolder::TotalBytes() const {
  uint64_t n = 0;
  for (const Entry& e : m_entries) n += e.size;
  return n;
}

bool CDataFolder::WriteManifest() const {
  std::vector<Entry> sorted = m_entries;
  std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
  std::string text =
      "# The sample data folder, made by qim-sample-data. One line per file: path, bytes, who uses it.\n";
  for (const Entry& e : sorted) text += e.path + "\t" + std::to_string(e.size) + "\t" + e.user + "\n";
  const std::string host = HostPath(m_root, "Data\\MANIFEST.txt");
  // Written under a temporary name and then renamed, so a failed write leaves an earlier manifest
  // as it was.
  const std::string tmp = host + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << text;
    f.close();
    if (!f) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, host, ec);
  return !ec;
}

}  // namespace qimdata
