// What both writers of the text share: the file for a textfile collector.

#include "service_metrics.hpp"

#include "private_files.hpp"

namespace velk::serve {

// Through FILE.new beside it, so that the rename stays on one file system
// and a collector (which reads *.prom only) never sees half a file; made
// anew each time, never through a link planted at that name.
bool write_metrics_file(const std::string &path) { return write_shared_file(path, metrics_text()); }

} // namespace velk::serve
