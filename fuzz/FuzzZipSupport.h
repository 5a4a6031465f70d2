/*
 * Builds the archive in one walk over the members, growing two strings side by side: local headers
 * with their data, and the central directory. The directory is then appended, followed by the end
 * record that says where it starts.
 */
#pragma once
// A ZIP archive of stored members with correct checksums, for the package
// readers' fuzz targets: mutations then reach the XML walk instead of stopping
// at the archive's CRCs.
#include "foundation/Zip.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// Low byte first, as ZIP wants: 0x04034B50 in 4 bytes comes out as 50 4B 03 04.
inline void FuzzZipPut(std::string& S, uint32_t V, int Bytes) {
    for (int I = 0; I < Bytes; ++I) S += char((V >> (8 * I)) & 0xFF);
}

inline std::string FuzzStoredZip(const std::vector<std::pair<std::string, std::string>>& Members) {
    std::string Out, Central;
    for (const auto& [Name, Data] : Members) {
        // Taken before the local header is added, as the directory must point at it. After a first
        // member with an 8-byte name and 39 bytes of data, the next offset is 30 + 8 + 39 = 77.
        const uint32_t Offset = uint32_t(Out.size());
        const uint32_t Crc = Crc32Update(0, Data.data(), Data.size());
        for (int Pass = 0; Pass < 2; ++Pass) {
            std::string& S = Pass == 0 ? Out : Central;
            FuzzZipPut(S, Pass == 0 ? 0x04034B50 : 0x02014B50, 4);
            if (Pass == 1) FuzzZipPut(S, 20, 2);
            // Version 2.0, no flags, method 0 (stored), time 0 and date 0x21, which is 1 January
            // 1980.
            for (uint32_t V : {20u, 0u, 0u, 0u, 0x21u}) FuzzZipPut(S, V, 2);
            FuzzZipPut(S, Crc, 4);
            FuzzZipPut(S, uint32_t(Data.size()), 4);
            FuzzZipPut(S, uint32_t(Data.size()), 4);
            FuzzZipPut(S, uint32_t(Name.size()), 2);
            FuzzZipPut(S, 0, 2);
            if (Pass == 1) {
                for (int K = 0; K < 3; ++K) FuzzZipPut(S, 0, 2);
                FuzzZipPut(S, 0, 4);
                FuzzZipPut(S, Offset, 4);
            }
            S += Name;
            if (Pass == 0) S += Data;
        }
    }
    const uint32_t CentralAt = uint32_t(Out.size());
    Out += Central;
    FuzzZipPut(Out, 0x06054B50, 4);
    FuzzZipPut(Out, 0, 4);
    FuzzZipPut(Out, uint32_t(Members.size()), 2);
    FuzzZipPut(Out, uint32_t(Members.size()), 2);
    FuzzZipPut(Out, uint32_t(Central.size()), 4);
    FuzzZipPut(Out, CentralAt, 4);
    FuzzZipPut(Out, 0, 2);
    return Out;
}

} // namespace qv
