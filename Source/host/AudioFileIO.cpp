/*
 * Reads WAV and AIFF input, and writes output so that a target is replaced only once its new
 * content has been written. An output path first goes through resolveOutputFile, which follows
 * links and refuses unsuitable targets; a PendingFile then collects the bytes in a temporary, and
 * commit renames it over the target. OutputAudioFile puts a WAV writer on top of this and needs
 * the order create, write, finish, commit. Failures come back as a juce::Result, and on an early
 * return the destructors remove the temporary.
 */
#include "host/AudioFileIO.h"

#include "dsp/audiofile/AudioFile.h"
#include "dsp/audiofile/AudioFileStreamReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvel::Host
{

namespace
{
juce::String quoted (const juce::File& f) { return "\"" + f.getFullPathName() + "\""; }

std::string pathOf (const juce::File& f) { return f.getFullPathName().toStdString(); }

// realpath follows every link and needs the path to exist, so callers stat it first; on failure
// the result is an empty string.
juce::String resolvedPath (const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath (path.c_str(), resolved) != nullptr ? juce::String::fromUTF8 (resolved) : juce::String();
}

// Gives the end of a sentence such as "... is a folder". Callers have already ruled out a regular
// file, so the last line covers the remaining kinds.
juce::String kindOf (mode_t mode)
{
    if (S_ISDIR (mode))
        return "a folder";
    if (S_ISFIFO (mode))
        return "a FIFO";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "a device";
    if (S_ISSOCK (mode))
        return "a socket";
    return "not a regular file";
}

// Each text completes "the audio file ... " or "it ...", so it starts with a verb. Callers handle
// audioFileOk themselves; a code without its own case gets the default text.
juce::String readerError (int code)
{
    switch (code)
    {
        case Tavrin::audioFileCannotOpen: return "cannot be opened";
        case Tavrin::audioFileBadChunk: return "is truncated or corrupt";
        case Tavrin::audioFileUnknownType: return "is not a WAV or AIFF file";
        case Tavrin::audioFileUnsupported: return "has a sample format that is not supported";
        default: return "is too large to read (out of memory)";
    }
}
} // namespace

//==============================================================================
juce::Result checkInputFile (const juce::File& file, const juce::String& what)
{
    // stat follows symbolic links, so a link that ends at a regular file is accepted as input.
    struct stat info;
    if (::stat (pathOf (file).c_str(), &info) != 0)
        return juce::Result::fail ("cannot find the " + what + " " + quoted (file));
    if (! S_ISREG (info.st_mode))
        return juce::Result::fail ("the " + what + " " + quoted (file) + " is " + kindOf (info.st_mode));
    return juce::Result::ok();
}

juce::Result resolveOutputFile (const juce::File& file, const juce::String& what, juce::File& target)
{
    const auto path = pathOf (file);
    struct stat info;
    if (::stat (path.c_str(), &info) == 0)
    {
        if (! S_ISREG (info.st_mode))
            return juce::Result::fail ("cannot write the " + what + " to " + quoted (file) + ": it is "
                                       + kindOf (info.st_mode));
        // The real path is stored, so a PendingFile puts its temporary beside the actual file and
        // the rename replaces that file, not a link to it.
        target = juce::File (resolvedPath (path));
        return juce::Result::ok();
    }
    // stat follows links and lstat does not: a name that only lstat finds is a link whose end
    // could not be reached. Without this test it would pass below as a new file.
    if (::lstat (path.c_str(), &info) == 0)
        return juce::Result::fail ("cannot write the " + what + " to " + quoted (file) + ": it is a link to nothing");

    const auto folder = file.getParentDirectory();
    struct stat folderInfo;
    if (::stat (pathOf (folder).c_str(), &folderInfo) != 0 || ! S_ISDIR (folderInfo.st_mode))
        return juce::Result::fail ("cannot write the " + what + " to " + quoted (file) + ": the folder "
                                   + quoted (folder) + " does not exist");
    // The file does not exist yet, so only its folder can be resolved and the name is added
    // afterwards. If /a links to /b, then /a/x.wav becomes /b/x.wav.
    target = juce::File (resolvedPath (pathOf (folder))).getChildFile (file.getFileName());
    return juce::Result::ok();
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat x, y;
    const bool hasA = ::stat (pathOf (a).c_str(), &x) == 0;
    const bool hasB = ::stat (pathOf (b).c_str(), &y) == 0;
    // Device and inode together identify a file, so hard links and different paths to one file
    // compare as equal, which a comparison of names would miss.
    if (hasA && hasB)
        return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
    if (hasA != hasB)
        return false;
    // Neither file exists here, so both are resolved through their folders and compared by path.
    // The empty description does no harm, since the messages are dropped. If either path cannot be
    // resolved, the plain paths decide.
    juce::File resolvedA, resolvedB;
    if (resolveOutputFile (a, {}, resolvedA).failed() || resolveOutputFile (b, {}, resolvedB).failed())
        return a == b;
    return resolvedA == resolvedB;
}

//==============================================================================
InputAudioFile::InputAudioFile() = default;
InputAudioFile::~InputAudioFile() = default;

juce::Result InputAudioFile::open (const juce::File& f)
{
    if (auto r = checkInputFile (f, "audio file"); r.failed())
        return r;
    file = f;
    reader = std::make_unique<Tavrin::AudioFileStreamReader>();
    const int code = reader->open (pathOf (f).c_str());
    if (code != Tavrin::audioFileOk)
        return juce::Result::fail ("the audio file " + quoted (f) + " " + readerError (code));
    channels = reader->getChannels();
    sampleRate = reader->getSampleRate();
    length = reader->getFrames();
    // Written as a negated comparison so that a NaN sample rate is refused too, which sampleRate
    // <= 0.0 would let through. The channel count must be from 1 to 64.
    if (channels < 1 || channels > 64 || ! (sampleRate > 0.0))
        return juce::Result::fail ("the audio file " + quoted (f) + " has a corrupt header");
    if (length <= 0)
        return juce::Result::fail ("the audio file " + quoted (f) + " holds no audio");
    return juce::Result::ok();
}

juce::Result InputAudioFile::read (juce::AudioBuffer<float>& block, int frames)
{
    // The block may have more channels or samples than needed but not fewer, because the reader
    // gets its raw channel pointers and cannot see its size.
    if (reader == nullptr || block.getNumChannels() < channels || block.getNumSamples() < frames || frames < 0)
        return juce::Result::fail ("cannot read the audio in " + quoted (file));
    const int code = reader->read (block.getArrayOfWritePointers(), (uint32_t)frames);
    if (code != Tavrin::audioFileOk)
        return juce::Result::fail ("cannot read the audio in " + quoted (file) + ": it " + readerError (code));
    return juce::Result::ok();
}

//==============================================================================
PendingFile::PendingFile (const juce::File& t) : target (t) {}

PendingFile::~PendingFile()
{
    // An empty temporary means create() never succeeded, so there is nothing to remove. After a
    // commit the temporary's name has been renamed away.
    if (! committed && temporary != juce::File())
        ::unlink (pathOf (temporary).c_str());
}

juce::Result PendingFile::create()
{
    // Hidden, beside the target, so that the final rename stays on one file system.
    std::string pattern = pathOf (target.getParentDirectory().getChildFile ("." + target.getFileName() + ".XXXXXX"));
    // mkstemp writes the chosen name over the X characters in place, hence the modifiable string,
    // and creates the file with access for its owner only. The mode is therefore set below;
    // otherwise the replaced target would lose its group and other permissions.
    const int fd = ::mkstemp (pattern.data());
    if (fd < 0)
        return juce::Result::fail ("cannot write " + quoted (target) + ": " + juce::String (std::strerror (errno)));
    // The mode the file would have had: the target's own, or the default for a new file.
    struct stat info;
    // The mask 07777 keeps the permission bits of st_mode and drops the bits for the file type.
    mode_t mode = 0;
    if (::stat (pathOf (target).c_str(), &info) == 0)
        mode = info.st_mode & 07777;
    else
    {
        // umask can be read only by setting it, so it is set to 0 and put back at once. With a
        // mask of 022, a new file gets 0666 & ~022 = 0644.
        const mode_t mask = ::umask (0);
        ::umask (mask);
        mode = 0666 & ~mask;
    }
    ::fchmod (fd, mode);
    ::close (fd);
    // Set only now, so a non-empty temporary tells commit() and the destructor that the file was
    // created.
    temporary = juce::File (juce::String::fromUTF8 (pattern.c_str()));
    return juce::Result::ok();
}

juce::Result PendingFile::createWith (const void* data, size_t size)
{
    if (auto r = create(); r.failed())
        return r;
    juce::FileOutputStream out (temporary);
    if (! out.openedOk() || ! out.write (data, size))
        return juce::Result::fail ("cannot write the file " + quoted (target));
    // The stream buffers its data, so a write can seem to succeed and fail later. Flushing before
    // the status is read brings such an error out while the target is still untouched.
    out.flush();
    if (out.getStatus().failed())
        return juce::Result::fail ("cannot write the file " + quoted (target) + ": "
                                   + out.getStatus().getErrorMessage());
    return juce::Result::ok();
}

juce::Result PendingFile::commit()
{
    if (temporary == juce::File())
        return juce::Result::fail ("nothing was written to " + quoted (target));
    // rename replaces the target in one step; a link pointing at the target stays a link.
    if (::rename (pathOf (temporary).c_str(), pathOf (target).c_str()) != 0)
        return juce::Result::fail ("cannot replace " + quoted (target) + ": " + juce::String (std::strerror (errno)));
    // From here the destructor leaves the disk alone. After a failed rename the flag stays false
    // and the temporary is still removed.
    committed = true;
    return juce::Result::ok();
}

//==============================================================================
OutputAudioFile::OutputAudioFile (const juce::File& target) : pending (target) {}

// The writer goes first, so its file is closed before PendingFile removes an uncommitted
// temporary.
OutputAudioFile::~OutputAudioFile() { writer.reset(); }

juce::Result OutputAudioFile::create (double sampleRate, int channels, int bitsPerSample)
{
    if (bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
        return juce::Result::fail ("unsupported bit depth " + juce::String (bitsPerSample));
    if (channels < 1)
        return juce::Result::fail ("no channels to write to " + quoted (pending.getTarget()));
    if (auto r = pending.create(); r.failed())
        return r;

    auto stream = std::make_unique<juce::FileOutputStream> (pending.getTemporary());
    if (! stream->openedOk())
        return juce::Result::fail ("cannot write the audio file " + quoted (pending.getTarget()));
    juce::WavAudioFormat format;
    // The format takes the stream over only when it returns a writer. On failure the unique_ptr
    // still owns it and frees it, so release() has to wait until after the null check.
    writer.reset (format.createWriterFor (stream.get(), sampleRate, (unsigned int)channels, bitsPerSample, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("cannot write a WAV file with these settings to " + quoted (pending.getTarget()));
    stream.release(); // the writer owns it now
    return juce::Result::ok();
}

juce::Result OutputAudioFile::write (const juce::AudioBuffer<float>& block, int frames)
{
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (block, 0, frames))
        return juce::Result::fail ("cannot write the audio file " + quoted (pending.getTarget())
                                   + " (is the disk full?)");
    return juce::Result::ok();
}

juce::Result OutputAudioFile::finish()
{
    if (writer == nullptr)
        return juce::Result::fail ("cannot write the audio file " + quoted (pending.getTarget()));
    writer.reset(); // flushes and finishes the header
    // Destroying the writer reports no error, so the size on disk is checked instead: a file of 44
    // bytes or fewer counts as failed. A later commit() needs the writer closed, which has
    // happened by now.
    if (pending.getTemporary().getSize() <= 44)
        return juce::Result::fail ("cannot write the audio file " + quoted (pending.getTarget()));
    return juce::Result::ok();
}

juce::Result OutputAudioFile::commit() { return pending.commit(); }

//==============================================================================
juce::Result readWavFile (const juce::File& file, AudioData& out)
{
    InputAudioFile input;
    if (auto r = input.open (file); r.failed())
        return r;
    // AudioBuffer counts its samples in int, so a longer file is refused before the narrowing
    // casts below.
    if (input.getLength() > std::numeric_limits<int>::max())
        return juce::Result::fail ("the audio file " + quoted (file) + " is too long");
    // Filled locally and moved out at the end, so the caller's data stays unchanged when the read
    // fails.
    AudioData data;
    data.sampleRate = input.getSampleRate();
    data.samples.setSize (input.getNumChannels(), (int)input.getLength());
    if (auto r = input.read (data.samples, (int)input.getLength()); r.failed())
        return r;
    out = std::move (data);
    return juce::Result::ok();
}

juce::Result writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                           int bitsPerSample)
{
    // Resolving comes first because PendingFile expects a final path. A failure in a later step
    // returns before commit, so an existing file keeps its old content.
    juce::File target;
    if (auto r = resolveOutputFile (file, "audio file", target); r.failed())
        return r;
    OutputAudioFile output (target);
    if (auto r = output.create (sampleRate, samples.getNumChannels(), bitsPerSample); r.failed())
        return r;
    if (auto r = output.write (samples, samples.getNumSamples()); r.failed())
        return r;
    if (auto r = output.finish(); r.failed())
        return r;
    return output.commit();
}

juce::Result writeFileAtomically (const juce::File& file, const void* data, size_t size)
{
    juce::File target;
    if (auto r = resolveOutputFile (file, "file", target); r.failed())
        return r;
    PendingFile pending (target);
    if (auto r = pending.createWith (data, size); r.failed())
        return r;
    return pending.commit();
}

} // namespace Korvel::Host
