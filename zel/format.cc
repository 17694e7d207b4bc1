// Format recognition: which vector's recogniser claims a file's bytes, under the rules
// that an explicitly named vector is asked first, the default vector wins a tie, and weak
// matches (archives without an index, or of members of another format) count only when
// nothing matched fully.
#include <cstdlib>
#include <cstring>

#include "zel/libzel/libzel.h"

namespace {

// Settles which format a file has by letting target vectors probe its bytes, and sets the format
// of files being written. zel_check_format_matches does the main work: it puts a candidate into
// file->target, rewinds, calls that vector's recogniser and sorts the outcomes into full and weak
// matches. The winner stays in file->target, while a failed probe puts the saved target and
// zel_unknown back. Once file->format is set, later checks just compare against it, and the core
// file queries go through the chosen target.
const char* const kFormatNames[] = {"unknown", "object", "archive", "core"};

bool is_binary_vector(const zel_target* t) {
  return t != nullptr && strcmp(t->name, "binary") == 0;
}

}  // namespace

bool zel_check_format(zel* file, zel_format format) {
  return zel_check_format_matches(file, format, nullptr);
}

bool zel_check_format_matches(zel* file, zel_format format, char*** matching) {
  if (matching != nullptr) *matching = nullptr;
  if ((file->direction != read_direction && file->direction != both_direction) ||
      file->format >= zel_type_end || format < zel_unknown || format >= zel_type_end) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  if (file->format != zel_unknown) return file->format == format;

  const zel_target* save_targ = file->target;
  // The candidate list has two halves: full matches fill it from index 0 and weak ones from index
  // half, so one pass can gather both. With 5 vectors there are 10 slots and the first weak match
  // goes to slot 5.
  const unsigned int half = _zel_target_vector_entries;
  const zel_target** matching_vector = nullptr;
  // The list is needed to hand candidates to the caller or to look for an associated vector among
  // them; otherwise counting the matches is enough.
  if (matching != nullptr || *zel_associated_vector != nullptr) {
    matching_vector =
        static_cast<const zel_target**>(zel_malloc2(2 * half, sizeof(const zel_target*)));
    if (matching_vector == nullptr) return false;
  }
  int match_count = 0;
  unsigned int best_index = half;  // next place for a weak match
  const zel_target* right_targ = nullptr;
  const zel_target* ar_right_targ = nullptr;
  const zel_target* const default_vec = zel_default_vector[0];

  file->format = format;

  auto fail = [&]() {
    file->target = save_targ;
    file->format = zel_unknown;
    free(matching_vector);
    return false;
  };
  // A file open in both directions already has contents, so its output counts as begun.
  // binary_set_section_contents tests the same flag before it lays out sections.
  auto win = [&](const zel_target* chosen) {
    file->target = chosen;
    if (file->direction == both_direction) file->output_has_begun = true;
    free(matching_vector);
    return true;
  };

  if (!file->target_defaulted) {
    if (zel_seek(file, 0, SEEK_SET) != 0) return fail();
    const zel_target* r = file->target->_zel_check_format[format](file);
    if (r != nullptr) return win(r);
    // A file opened explicitly as a raw image is never taken for an archive.
    if (format == zel_archive && is_binary_vector(save_targ)) {
      zel_set_error(zel_error_format_not_recognized);
      return fail();
    }
  }

  for (const zel_target* const* target = zel_target_vector; *target != nullptr; ++target) {
    // A raw image is only ever chosen by naming it.
    if (is_binary_vector(*target)) continue;
    // The named vector had its turn above and did not claim the file.
    if (!file->target_defaulted && *target == save_targ) continue;
    file->target = *target;
    if (zel_seek(file, 0, SEEK_SET) != 0) return fail();
    // A recogniser that fails without saying why counts as "wrong format".
    zel_set_error(zel_error_wrong_format);
    // A recogniser may return a vector other than the one asked, so a full match records temp.
    const zel_target* temp = file->target->_zel_check_format[format](file);
    if (temp != nullptr && (format != zel_archive || file->has_armap)) {
      if (temp == default_vec) return win(temp);
      if (matching_vector != nullptr) matching_vector[match_count] = temp;
      ++match_count;
      right_targ = temp;
    } else if (temp != nullptr || zel_get_error() == zel_error_archive_member_wrong_format ||
               zel_get_error() == zel_error_ambiguous_format) {
      // A weak match: remember the last one, or the default vector once it was seen.
      if (ar_right_targ != default_vec) ar_right_targ = *target;
      if (matching_vector != nullptr && best_index < 2 * half)
        matching_vector[best_index] = *target;
      ++best_index;
    } else if (zel_get_error() != zel_error_wrong_format) {
      // A real failure, such as a read error, ends the probe.
      return fail();
    }
  }

  // Without a full match the weak ones stand in. The default vector wins alone if it is among
  // them; otherwise best_index gives their number. With half 5 and best_index 7 there are 2, and
  // they move to the front of the list, where the code below looks.
  if (match_count == 0) {
    right_targ = ar_right_targ;
    if (right_targ == default_vec && right_targ != nullptr) {
      match_count = 1;
    } else {
      match_count = static_cast<int>(best_index - half);
      if (matching_vector != nullptr && match_count > 1)
        memmove(matching_vector, matching_vector + half,
                static_cast<size_t>(match_count) * sizeof(const zel_target*));
    }
  }

  // Associated vectors break a tie in their own order: the first one found among the candidates
  // wins.
  if (match_count > 1 && matching_vector != nullptr) {
    for (const zel_target* const* assoc = zel_associated_vector; *assoc != nullptr; ++assoc) {
      for (int i = 0; i < match_count; ++i) {
        if (matching_vector[i] == *assoc) {
          right_targ = *assoc;
          match_count = 1;
          break;
        }
      }
      if (match_count == 1) break;
    }
  }

  if (match_count == 1) return win(right_targ);

  if (match_count == 0) {
    zel_set_error(zel_error_format_not_recognized);
    return fail();
  }

  // Restores the file as fail() does, but keeps the list when the caller asked for it. The caller
  // then owns that array and must free it, though not the names, which belong to the vectors.
  file->target = save_targ;
  file->format = zel_unknown;
  zel_set_error(zel_error_ambiguous_format);
  if (matching != nullptr) {
    // The list, reused, hands the candidates' names to the caller.
    auto** names = reinterpret_cast<const char**>(matching_vector);
    // Slot i is read before its name overwrites it, so the array can be converted in place.
    for (int i = 0; i < match_count; ++i) names[i] = matching_vector[i]->name;
    names[match_count] = nullptr;
    *matching = const_cast<char**>(names);
  } else {
    free(matching_vector);
  }
  return false;
}

// Works on files opened for writing alone. Asking again for the format already set succeeds, and
// asking for another returns false. The format is in place while the vector's hook runs and is
// taken back if the hook fails.
bool zel_set_format(zel* file, zel_format format) {
  if (file->direction == read_direction || file->direction == both_direction ||
      file->format >= zel_type_end || format < zel_unknown || format >= zel_type_end) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  if (file->format != zel_unknown) return file->format == format;
  file->format = format;
  if (!file->target->_zel_set_format[format](file)) {
    file->format = zel_unknown;
    return false;
  }
  return true;
}

// The range check keeps the index inside kFormatNames, whose entries must follow the order of the
// enum values.
const char* zel_format_string(zel_format format) {
  if (format < zel_unknown || format >= zel_type_end) return "invalid";
  return kFormatNames[format];
}

const char* zel_core_file_failing_command(zel* file) {
  if (file->format != zel_core) {
    zel_set_error(zel_error_invalid_operation);
    return nullptr;
  }
  return file->target->_core_file_failing_command(file);
}

int zel_core_file_failing_signal(zel* file) {
  if (file->format != zel_core) {
    zel_set_error(zel_error_invalid_operation);
    return 0;
  }
  return file->target->_core_file_failing_signal(file);
}

bool core_file_matches_executable_p(zel* core_file, zel* exec_file) {
  if (core_file->format != zel_core || exec_file->format != zel_object) {
    zel_set_error(zel_error_wrong_format);
    return false;
  }
  return core_file->target->_core_file_matches_executable_p(core_file, exec_file);
}

// Compares base names and answers true when there is too little to go on: a null file, no recorded
// command or no file name. A core left by /usr/bin/sort matches an executable opened as ./sort,
// since both reduce to sort.
bool generic_core_file_matches_executable_p(zel* core_file, zel* exec_file) {
  if (exec_file == nullptr || core_file == nullptr) return true;
  const char* core = zel_core_file_failing_command(core_file);
  const char* exec = exec_file->filename;
  if (core == nullptr || exec == nullptr) return true;
  const char* last_slash = strrchr(core, '/');
  if (last_slash != nullptr) core = last_slash + 1;
  last_slash = strrchr(exec, '/');
  if (last_slash != nullptr) exec = last_slash + 1;
  return strcmp(exec, core) == 0;
}
