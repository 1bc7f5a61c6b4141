/*
 * Writes the files at the snapshot's gain, then publishes; a throwing write skips publishing.
 */
#include "FolderExport.hpp"

namespace ensemble {

void fillAndPublish(NewWavFolder& folder, const std::vector<WavFolderFile>& files,
                    const ParameterSnapshot& params) {
    folder.write(files, outputGain(params));
    folder.publish();
}

} // namespace ensemble
