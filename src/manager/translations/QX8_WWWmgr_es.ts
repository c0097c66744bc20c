<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>TfrmQXsmtpMGR</name>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="23"/>
        <source>&quot;Quirolex &quot;WWW Search&quot; Server&quot; Manager</source>
        <translation>Administración del servidor «Quirolex WWW Search»</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="27"/>
        <source>Catalogue copy: none</source>
        <translation>Copia del catálogo: ninguna</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="35"/>
        <source>Catalogue copy: 1 title</source>
        <translation>Copia del catálogo: 1 título</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="36"/>
        <source>Catalogue copy: %1 titles</source>
        <translation>Copia del catálogo: %1 títulos</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="40"/>
        <source>%1, fetching the whole catalogue: record %2 of about %3</source>
        <translation>%1, leyendo el catálogo completo: registro %2 de unos %3</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="42"/>
        <source>%1, fetching the whole catalogue: record %2</source>
        <translation>%1, leyendo el catálogo completo: registro %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="43"/>
        <source>%1, whole catalogue as of %2</source>
        <translation>%1, catálogo completo a %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="45"/>
        <source>%1, newest %2</source>
        <translation>%1, el más reciente del %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="57"/>
        <source>Plain HTTP (no certificate set)</source>
        <translation>HTTP simple (ningún certificado elegido)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="58"/>
        <source>HTTPS not used: a key file is set but no certificate file</source>
        <translation>HTTPS no se usa: hay un archivo de clave, pero ningún certificado</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="59"/>
        <source>HTTPS not used: a certificate file is set but no key file</source>
        <translation>HTTPS no se usa: hay un archivo de certificado, pero ninguna clave</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="60"/>
        <source>HTTPS with a certificate for %1, valid until %2</source>
        <translation>HTTPS con un certificado para %1, válido hasta el %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="62"/>
        <source>HTTPS with a certificate for %1, valid until %2 (the key is readable by the service only)</source>
        <translation>HTTPS con un certificado para %1, válido hasta el %2 (solo el servicio puede leer la clave)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="68"/>
        <source>HTTPS not used, the service will not start: %1</source>
        <translation>HTTPS no se usa, el servicio no se iniciará: %1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="84"/>
        <source>PEM files (*.pem *.crt *.key);;All files (*)</source>
        <translation>Archivos PEM (*.pem *.crt *.key);;Todos los archivos (*)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="101"/>
        <source>The settings are NOT valid<byte value="xd"/><byte value="xd"/>Please adjust before saving</source>
        <translation>La configuración NO es válida<byte value="xd"/><byte value="xd"/>Corríjala antes de guardar</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="110"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved<byte value="xd"/><byte value="xd"/>and the Service restarted</source>
        <translation>Servicio: QX8_WWWservice<byte value="xd"/><byte value="xd"/>Se ha guardado la configuración<byte value="xd"/><byte value="xd"/>y se ha reiniciado el servicio</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="258"/>
        <source>Save Settings and Restart the Service</source>
        <translation>Guardar la configuración y reiniciar el servicio</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="261"/>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="263"/>
        <source>Save the settings without restarting the service</source>
        <translation>Guardar la configuración sin reiniciar el servicio</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="277"/>
        <source>Quirolex Server ...</source>
        <translation>Servidor Quirolex ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="278"/>
        <source>Host</source>
        <translation>Dirección</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="278"/>
        <source>(IP or DNS name)</source>
        <translation>(dirección IP o nombre DNS)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="279"/>
        <source>IP or DNS name</source>
        <translation>Dirección IP o nombre DNS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="280"/>
        <source>Port</source>
        <translation>Puerto</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="280"/>
        <source>(Default 16001)</source>
        <translation>(16001 por defecto)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="284"/>
        <source>Web Server ...</source>
        <translation>Servidor web ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="285"/>
        <source>Web Server Listening Port</source>
        <translation>Puerto del servidor web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="285"/>
        <source>(Default 8181)</source>
        <translation>(8181 por defecto)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="286"/>
        <source>Web Server &quot;Root&quot; Folder</source>
        <translation>Carpeta raíz del servidor web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="289"/>
        <source>Select the folder used as the &quot;Web Root&quot;</source>
        <translation>Elegir la carpeta que sirve de raíz web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="302"/>
        <source>HTTPS ...</source>
        <translation>HTTPS ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="328"/>
        <source>Web Search Parameters ...</source>
        <translation>Parámetros de la búsqueda web ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="329"/>
        <source>Max Results Returned</source>
        <translation>Máximo de resultados</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="329"/>
        <source>(Default 100)</source>
        <translation>(100 por defecto)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="330"/>
        <source>Hide LOST resources</source>
        <translation>Ocultar los documentos PERDIDOS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="331"/>
        <source>Hide ORDERED resources</source>
        <translation>Ocultar los documentos PEDIDOS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="336"/>
        <source>Searchable Collections</source>
        <translation>Colecciones consultadas</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="367"/>
        <source>The folders below %1 could NOT be created<byte value="xd"/><byte value="xd"/>%2</source>
        <translation>NO se han podido crear las carpetas bajo %1<byte value="xd"/><byte value="xd"/>%2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="398"/>
        <source>The settings could NOT be read<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>NO se ha podido leer la configuración<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="467"/>
        <source>Select folder to monitor</source>
        <translation>Elegir carpeta</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="500"/>
        <source>The settings could NOT be saved<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>NO se ha podido guardar la configuración<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="521"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved.<byte value="xd"/><byte value="xd"/>The service was not restarted: it keeps its present settings until it is restarted (&quot;Save and restart&quot;).</source>
        <translation>Servicio : QX8_WWWservice<byte value="xd"/><byte value="xd"/>La configuración se ha guardado.<byte value="xd"/><byte value="xd"/>El servicio no se ha reiniciado: conserva su configuración actual hasta que se reinicie («Guardar y reiniciar»).</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="256"/>
        <source>Save and restart</source>
        <translation>Guardar y reiniciar</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="456"/>
        <source>not a whole number</source>
        <translation>no es un número entero</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="457"/>
        <source>must be from %1 to %2</source>
        <translation>debe estar entre %1 y %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="308"/>
        <source>none: plain HTTP</source>
        <translation>ninguno: HTTP simple</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="319"/>
        <source>Certificate</source>
        <translation>Certificado</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="320"/>
        <source>Key</source>
        <translation>Clave</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="319"/>
        <source>Select the certificate file (PEM, full chain)</source>
        <translation>Elegir el archivo del certificado (PEM, cadena completa)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="93"/>
        <source>not installed</source>
        <translation>no instalado</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="93"/>
        <source>stopped</source>
        <translation>detenido</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="94"/>
        <source>starting</source>
        <translation>iniciándose</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="94"/>
        <source>stopping</source>
        <translation>deteniéndose</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="95"/>
        <source>running</source>
        <translation>en marcha</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="95"/>
        <source>resuming</source>
        <translation>reanudándose</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="96"/>
        <source>pausing</source>
        <translation>pausándose</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="96"/>
        <source>paused</source>
        <translation>en pausa</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="98"/>
        <source>Quirolex WWW Search: %1</source>
        <translation>Quirolex WWW Search: %1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="122"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service was NOT restarted: you are not allowed to stop or start it.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>It keeps the old settings until it is restarted. Ask someone who may (root) to restart it, or open this window as a member of the quirolex group.</source>
        <translation>Servicio : QX8_WWWservice<byte value="xd"/><byte value="xd"/>La configuración se ha guardado, pero el servicio NO se ha reiniciado: usted no tiene permiso para detenerlo ni iniciarlo.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Conserva la configuración anterior hasta que se reinicie. Pida a alguien que tenga permiso (root) que lo reinicie, o abra esta ventana como miembro del grupo quirolex.</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="129"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service could NOT be stopped, so it still uses the old settings.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Restart it by hand (sudo systemctl restart QX8_WWWservice) and it will use the new settings.</source>
        <translation>Servicio : QX8_WWWservice<byte value="xd"/><byte value="xd"/>La configuración se ha guardado, pero el servicio NO se pudo detener, así que sigue usando la configuración anterior.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Reinícielo a mano (sudo systemctl restart QX8_WWWservice) y usará la nueva configuración.</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="134"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service did NOT start again: the catalogue is off.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Check the web port (another program may use it) and the HTTPS files, then press &quot;Save and restart&quot; again.</source>
        <translation>Servicio : QX8_WWWservice<byte value="xd"/><byte value="xd"/>La configuración se ha guardado, pero el servicio NO volvió a iniciarse: el catálogo no está disponible.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Compruebe el puerto web (quizá lo usa otro programa) y los archivos HTTPS, y pulse de nuevo «Guardar y reiniciar».</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="320"/>
        <source>Select the private key file (PEM)</source>
        <translation>Elegir el archivo de la clave privada (PEM)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="474"/>
        <source>Select the certificate file</source>
        <translation>Elegir el archivo del certificado</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="481"/>
        <source>Select the key file</source>
        <translation>Elegir el archivo de la clave</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="113"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved.<byte value="xd"/><byte value="xd"/>The service is not installed on this computer, so it was not restarted. Install the quirolex-www package (or start QX8_WWW) and it will use the new settings.</source>
        <translation>Servicio : QX8_WWWservice<byte value="xd"/><byte value="xd"/>La configuración se ha guardado.<byte value="xd"/><byte value="xd"/>El servicio no está instalado en este equipo, así que no se ha reiniciado. Instale el paquete quirolex-www (o inicie QX8_WWW) y usará la nueva configuración.</translation>
    </message>
</context>
</TS>
