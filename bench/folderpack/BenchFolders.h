#pragma once

#include <QString>

// The folders the folder-pack benchmarks pack, the same in every run: 200 MB
// of large files, where the bytes cost, and 5,000 small files in nested
// folders, where each file's own cost (its creation, its deflater) shows.
enum BenchFolderKind { LargeFiles = 0, SmallFiles = 1 };

inline constexpr qint64 kLargeFolderSize = 200LL << 20;
inline constexpr int kSmallFileCount = 5000;

// Writes the folder of that kind at `path`.
void MakeBenchFolder(BenchFolderKind kind, const QString& path);
