// The remote protocol client: the wire format (framing, acknowledgements, run-length
// decoding, the binary escape), the connection-wide state and packet buffer, the packet
// support table, and the four target vectors that talk to a stub over a serial line.
#pragma once

#include <string>
#include <vector>

#include "dorv/shell/defs.h"
#include "dorv/target/target.h"

struct serial;
struct regcache;
struct dorvarch;
struct bp_target_info;
struct target_desc;
struct thread_info;
struct ui_file;

// The one state record of the client. Every packet is built in `buf` and every reply is
// received there; the buffer only grows.
struct remote_state {
  char* buf;
  long buf_size;
  // The packet size the stub announced ("PacketSize"); 0 when none.
  long explicit_packet_size;
  // `buf` holds a stop reply that the next wait uses instead of reading a packet.
  int stop_reply_pending;
};

// The open line, null when not connected.
extern serial* remote_desc;
remote_state* get_remote_state();
// The remote packet size: the announced size, else the architecture's default.
long get_remote_packet_size();
// Grows the packet buffer to at least size bytes.
void remote_grow_buffer(long size);
// The largest payload a received packet may expand to; longer ones are read to their
// checksum, not stored, and count as failed.
constexpr long REMOTE_MAX_PAYLOAD = 1L << 20;

// Framing (remote_framing.cc).
int readchar(int timeout);
// A byte while waiting for a stop reply (timeout -1: for ever); an interrupt typed
// meanwhile stops the program (remote_run.cc).
int remote_wait_char(int timeout);
int putpkt(const char* buf);
int putpkt_binary(const char* buf, int cnt);
int getpkt(char** buf, long* sizeof_buf, int forever);
int getpkt_sane(char** buf, long* sizeof_buf, int forever);
long read_frame(char** buf_p, long* sizeof_buf);
void skip_frame();
void remote_send(char** buf, long* sizeof_buf);
int remote_send_printf(const char* format, ...) ATTRIBUTE_PRINTF(1, 2);
void print_packet(const char* buf);
// Sends text and receives its reply into the buffer; the reply.
char* remote_exchange(const char* text);

// Hexadecimal and escapes (remote_hex.cc).
int fromhex(int a);
int tohex(int nib);
int hex2bin(const char* hex, unsigned char* bin, int count);
int bin2hex(const unsigned char* bin, char* hex, int count);
int hexnumlen(ULONGEST num);
int hexnumstr(char* buf, ULONGEST num);
int hexnumnstr(char* buf, ULONGEST num, int width);
bool ishex(int ch, int* val);
int stubhex(int ch);
const char* unpack_varlen_hex(const char* buff, ULONGEST* result);
int remote_escape_output(const unsigned char* buffer, int len, unsigned char* out_buf, int* out_len,
                         int out_maxlen);
int remote_unescape_input(const unsigned char* buffer, int len, unsigned char* out_buf, int out_maxlen);

// Packet support (remote_packets.cc).
enum packet_support { PACKET_SUPPORT_UNKNOWN = 0, PACKET_ENABLE, PACKET_DISABLE };
enum packet_result { PACKET_ERROR = 0, PACKET_OK, PACKET_UNKNOWN };
struct packet_config {
  const char* name;
  const char* title;
  int detect;  // var_auto_boolean: 0 on, 1 off, 2 auto
  packet_support support;
};
enum {
  PACKET_vCont = 0,
  PACKET_X,
  PACKET_qSymbol,
  PACKET_P,
  PACKET_p,
  PACKET_Z0,
  PACKET_Z1,
  PACKET_Z2,
  PACKET_Z3,
  PACKET_Z4,
  PACKET_vFile_open,
  PACKET_vFile_pread,
  PACKET_vFile_pwrite,
  PACKET_vFile_close,
  PACKET_vFile_unlink,
  PACKET_qXfer_auxv,
  PACKET_qXfer_features,
  PACKET_qXfer_libraries,
  PACKET_qXfer_memory_map,
  PACKET_qXfer_spu_read,
  PACKET_qXfer_spu_write,
  PACKET_qGetTLSAddr,
  PACKET_qSupported,
  PACKET_QPassSignals,
  PACKET_vAttach,
  PACKET_vRun,
  PACKET_MAX
};
extern packet_config remote_protocol_packets[PACKET_MAX];
packet_result packet_check_result(const char* buf);
packet_result packet_ok(const char* buf, packet_config* config);
void update_packet_config(packet_config* config);
void init_all_packet_configs();
inline packet_support packet_support_of(int row) { return remote_protocol_packets[row].support; }
// Registers the packet table's settings and the client's other commands.
void initialize_remote_packet_commands();
extern int remote_break;
extern int remote_hw_watchpoint_limit;
extern int remote_hw_breakpoint_limit;
extern int remote_address_size;
extern char* remote_exec_file;

// Registers and memory (remote_regs.cc).
struct packet_reg {
  long offset;
  long regnum;
  LONGEST pnum;
  int in_g_packet;
};
struct remote_arch_state {
  long sizeof_g_packet;
  packet_reg* regs;
  long num_regs;
  long actual_register_packet_size;
  long default_packet_size;
};
// Rebuilds the register layout from the current architecture (at every open).
remote_arch_state* init_remote_state(dorvarch* arch);
remote_arch_state* get_remote_arch_state();
packet_reg* packet_reg_from_regnum(remote_arch_state* rsa, long regnum);
packet_reg* packet_reg_from_pnum(remote_arch_state* rsa, LONGEST pnum);
// A stub whose registers this layout cannot describe (another numbering or block): the
// registers are refused for the rest of the connection. The first refusal warns once with
// its reason; every later use of the registers raises an error instead of reading values.
void remote_refuse_registers(const char* reason_format, ...) ATTRIBUTE_PRINTF(1, 2);
bool remote_registers_refused();
// At every open: the new stub's registers are taken as laid out until shown otherwise.
void remote_accept_registers();
// Refuses the registers when the stub offered a target description this architecture
// does not use: its registers are then numbered in a way the layout does not know.
void remote_check_description();
void remote_fetch_registers(regcache* regcache, int regnum);
void remote_store_registers(regcache* regcache, int regnum);
void remote_prepare_to_store(regcache* regcache);
int remote_read_bytes(CORE_ADDR memaddr, unsigned char* myaddr, int len);
// A small read of code answered from the block of code around it (remote_code_block.cc):
// LEN, or -1 when the read is not one for the block or the block cannot be read.
int remote_read_code_block(CORE_ADDR addr, unsigned char* myaddr, int len);
// Drops the block: every packet but a memory read does.
void remote_forget_code_block();
int remote_write_bytes(CORE_ADDR memaddr, const unsigned char* myaddr, int len);
int remote_write_bytes_aux(const char* header, CORE_ADDR memaddr, const unsigned char* myaddr, int len,
                           char packet_format, int use_length);
int remote_xfer_memory(CORE_ADDR mem_addr, unsigned char* buffer, int mem_len, int should_write,
                       mem_attrib* attrib, target_ops* target);
CORE_ADDR remote_address_masked(CORE_ADDR addr);
struct memory_packet_config {
  const char* name;
  long size;
  int fixed_p;
};
extern memory_packet_config memory_write_packet_config;
extern memory_packet_config memory_read_packet_config;
long get_memory_packet_size(memory_packet_config* config);
long get_memory_write_packet_size();
long get_memory_read_packet_size();
void set_memory_packet_size(const char* args, memory_packet_config* config);
void show_memory_packet_size(memory_packet_config* config);
// Architecture code names the description that a register block of BYTES bytes means.
void register_remote_g_packet_guess(dorvarch* arch, int bytes, const target_desc* tdesc);
const target_desc* remote_read_description(target_ops* ops);

// Execution control (remote_run.cc).
extern int general_thread;
extern int continue_thread;
extern int use_threadinfo_query;
extern int use_threadextra_query;
extern int kill_kludge;
extern int wait_forever_enabled_p;
extern char* last_pass_packet;
// Whether the last stop reply named a watchpoint, and its data address.
extern int remote_stopped_by_watchpoint_p;
extern CORE_ADDR remote_watch_data_address;
constexpr int MAGIC_NULL_PID = 42000;
void set_thread(int th, int gen);
void record_currthread(int currthread);
void remote_resume(ptid_t ptid, int step, target_signal siggnal);
ptid_t remote_wait(ptid_t ptid, target_waitstatus* status);
ptid_t remote_async_wait(ptid_t ptid, target_waitstatus* status);
// Asks whether to give up the program after a second interrupt; yes forgets the target and
// quits.
void interrupt_query();
// Parses one stop reply into the status; 1 when it ends the wait, 0 to keep waiting.
int remote_parse_stop_reply(char* buf, target_waitstatus* status, int* thread_num);
void remote_pass_signals();
void remote_stop();
int remote_thread_alive(ptid_t ptid);
void remote_threads_info();
ptid_t remote_current_thread(ptid_t oldpid);
char* remote_pid_to_str(ptid_t ptid);
char* remote_threads_extra_info(thread_info* tp);
// The fallbacks for stubs without those packets (remote_threadlist.cc): the thread list
// walked with 'qL' (then the current thread from "qC" if none is known yet), and a
// thread's description from 'qP', or null.
void remote_find_new_threads();
char* remote_threadinfo_description(ptid_t ptid);
void remote_console_output(const char* msg);
int remote_vcont_resume(ptid_t ptid, int step, target_signal siggnal);

// Breakpoints and objects (remote_objects.cc).
int remote_insert_breakpoint(bp_target_info* bp_tgt);
int remote_remove_breakpoint(bp_target_info* bp_tgt);
LONGEST remote_xfer_partial(target_ops* ops, target_object object, const char* annex, unsigned char* readbuf,
                            const unsigned char* writebuf, ULONGEST offset, LONGEST len);
LONGEST remote_read_qxfer(target_ops* ops, const char* object_name, const char* annex, unsigned char* readbuf,
                          ULONGEST offset, LONGEST len, packet_config* packet);
void remote_reset_qxfer_cache();
// Writes what of LEN bytes fits one packet to the object at OFFSET; the count the stub
// took, or -1.
LONGEST remote_write_qxfer(target_ops* ops, const char* object_name, const char* annex, const unsigned char* writebuf,
                           ULONGEST offset, LONGEST len, packet_config* packet);
int remote_insert_hw_breakpoint(bp_target_info* bp_tgt);
int remote_remove_hw_breakpoint(bp_target_info* bp_tgt);
// The packet type (2, 3, 4) of a watchpoint type (write, read, access).
int watchpoint_to_Z_packet(int type);
int remote_insert_watchpoint(CORE_ADDR addr, int len, int type);
int remote_remove_watchpoint(CORE_ADDR addr, int len, int type);
int remote_check_watch_resources(int type, int cnt, int ot);
int remote_stopped_by_watchpoint();
int remote_stopped_data_address(target_ops* target, CORE_ADDR* addr_p);
// The stub's memory map (the "memory-map" object) as regions, or null.
std::vector<mem_region>* remote_memory_map(target_ops* ops);
// Flash: erase a range, write into it (the count written), finish.
void remote_flash_erase(target_ops* ops, ULONGEST address, LONGEST length);
LONGEST remote_flash_write(target_ops* ops, ULONGEST address, LONGEST length, const unsigned char* data);
void remote_flash_done(target_ops* ops);
// The address of the thread-local variable at OFFSET in load module LM of thread PTID;
// failures are raised as ERROR_TLS_GENERIC.
CORE_ADDR remote_get_thread_local_address(ptid_t ptid, CORE_ADDR lm, CORE_ADDR offset);
// The monitor command: COMMAND goes to the stub, its answer to OUTBUF.
void remote_rcmd(char* command, ui_file* outbuf);

// Host file access on the stub's side (remote_hostio.cc). The error out-parameters
// receive file-I/O error numbers.
int remote_hostio_open(const char* filename, int flags, int mode, int* remote_errno);
int remote_hostio_pread(int fd, unsigned char* read_buf, int len, ULONGEST offset, int* remote_errno);
int remote_hostio_pwrite(int fd, const unsigned char* write_buf, int len, ULONGEST offset, int* remote_errno);
int remote_hostio_close(int fd, int* remote_errno);
int remote_hostio_unlink(const char* filename, int* remote_errno);
// The host's error number of a file-I/O one, or -1.
int remote_fileio_errno_to_host(int errnum);
[[noreturn]] void remote_hostio_error(int errnum);
void remote_file_put(const char* local_file, const char* remote_file, int from_tty);
// The local file is replaced only once the remote one was read whole.
void remote_file_get(const char* remote_file, const char* local_file, int from_tty);
void remote_file_delete(const char* remote_file, int from_tty);
// Section comparison (remote_crc.cc): the CRC-32/MPEG-2 of LEN bytes from the value CRC.
unsigned long crc32(const unsigned char* buf, int len, unsigned int crc);
void compare_sections_command(char* args, int from_tty);
void initialize_remote_crc_commands();
// Registers `remote put`, `remote get` and `remote delete`.
void initialize_remote_hostio_commands();

// The program's host calls (remote_fileio.cc).
struct cmd_list_element;
// Serves the 'F' request in BUF and answers it.
void remote_fileio_request(char* buf);
// Closes every host descriptor the program opened; the map starts afresh.
void remote_fileio_reset();
int remote_fileio_extract_long(char** buf, LONGEST* retlong);
int remote_fileio_extract_int(char** buf, long* retint);
int remote_fileio_extract_ptr_w_len(char** buf, CORE_ADDR* ptrval, int* length);
void initialize_remote_fileio(cmd_list_element** remote_set_cmdlist, cmd_list_element** remote_show_cmdlist);

// The asynchronous kinds (remote_async.cc).
// The debugger owns the terminal: 1 after an asynchronous open, 0 while a command waits
// for the program.
extern int remote_async_terminal_ours_p;
int remote_can_async_p();
int remote_is_async_p();
void remote_async(async_callback_ftype* callback, void* context);
void remote_async_resume(ptid_t ptid, int step, target_signal siggnal);
void remote_async_kill();
void remote_async_terminal_inferior();
void remote_async_terminal_ours();
// The vector goes away: the program no longer runs, and the terminal and the interrupt
// are the debugger's again.
void remote_async_forget();
void remote_kill();

// Connection (remote_open.cc).
extern target_ops remote_ops;
extern target_ops extended_remote_ops;
extern target_ops remote_async_ops;
extern target_ops extended_async_remote_ops;
// The vector that is pushed, or null.
target_ops* remote_pushed_target();
// Says "Switching to remote protocol" and opens the remote connection NAME.
void push_remote_target(char* name, int from_tty);
// The line closed under us: the vector is unpushed and the program forgotten.
void remote_connection_lost();
void remote_query_supported();
// Relocates the symbol file by the stub's answer to "qOffsets": section offsets, or
// the bases of the file's segments.
void get_offsets();
void init_remote_ops();

// A second interrupt while the asynchronous remote target runs.
void async_remote_interrupt_twice(void* arg);
