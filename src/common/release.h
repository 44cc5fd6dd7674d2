#pragma once
// This installer's release number: written as "Wersja" under the application
// key, and the bound of the check against a newer installed release.

namespace vq {

inline constexpr int kInstallerRelease = 74;

}  // namespace vq
